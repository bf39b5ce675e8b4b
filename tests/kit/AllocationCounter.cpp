// This suite's copy of the shared allocation counter: a suite builds only the files of its own
// folder, and the counter's definitions must be in the program exactly once.
#include "support/AllocationCounter.cpp"
