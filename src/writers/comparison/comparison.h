// The report of a comparison: its lines and JSON objects, and the words of
// each difference, from the Comparison the content family reached.
#pragma once

#include "writers/comparison/comparison_report.h"
#include "writers/comparison/comparison_words.h"
