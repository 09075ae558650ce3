// fontconfig keeps its pattern cache until the process ends; cairo's text
// drawing in the forge tests fills it. SDL's D-Bus connection (the window
// tests) keeps its buffers the same way. Not ours to free, so the leak checker
// of sanitizer builds is told to let them be.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus-1\n";
}
