// The font configuration library keeps caches for the life of the process that the leak checker
// would report once Qt has drawn text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
