// kvd: the console analyzer.
#include "engine/run.h"

int main(int argc, char** argv) { return kvd::RunAnalysis(argc, argv); }
