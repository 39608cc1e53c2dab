// pluvsum's main as a function, for the whole-program fuzz target.
#define main pluvsum_main
#include "../util/pluvsum.cpp"
