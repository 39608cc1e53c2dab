// The text record layer: everything a program needs to read and write its records.
#pragma once

#include "records/hourly.h"
#include "records/io.h"
#include "records/item.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
