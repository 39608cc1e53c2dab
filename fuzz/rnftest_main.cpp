// rnftest's main as a function, for the whole-program fuzz target.
#define main rnftest_main
#include "../rnftest/main.cpp"
