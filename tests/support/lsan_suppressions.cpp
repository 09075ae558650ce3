// fontconfig keeps its pattern cache until the process ends; cairo's text
// drawing in the forge tests fills it. Not ours to free, so the leak checker
// of sanitizer builds is told to let it be.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
