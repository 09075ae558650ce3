// What a file is, from arbitrary bytes: always a description in words, the
// same for the same bytes, with a format name exactly for modules.
#include "data/file_kind.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::span<const uint8_t> in(bytes, size);
    const data::FileIdentity first = data::identifyFile(in);
    FUZZ_CHECK(!first.what.empty());
    FUZZ_CHECK((first.kind == data::FileKind::Module) == !first.format.empty());
    if (size == 0) FUZZ_CHECK(first.kind == data::FileKind::Other);
    const data::FileIdentity again = data::identifyFile(in);
    FUZZ_CHECK(again.kind == first.kind && again.what == first.what && again.format == first.format);
    return 0;
}
