// Fontconfig keeps a cache for the whole process that the Qt front end's fonts fill; it is freed
// by no one before exit and is not ours to free.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
