#include "host/run_limit.h"

#include <cstdio>

namespace host {

void RunLimit::retrace(const platform::ScanOut& shown)
{
    inner_.retrace(shown);
    if (options_.hasTo && options_.to.reachedBy(shown)) ending_ = true;
}

bool RunLimit::nextKey(int& key)
{
    if (inner_.nextKey(key)) return true;
    if (!ending_ || keySent_) return false;
    keySent_ = true;
    key = 27;
    return true;
}

void RunLimit::musicEnded(int32_t position, int32_t row)
{
    inner_.musicEnded(position, row);
    if (!options_.endWithMusic || ending_) return;
    std::fprintf(stderr, "dadado: the module ended after position %d:%02d, before the show did; the show ends here\n",
                 static_cast<int>(position), static_cast<int>(row));
    ending_ = true;
}

}  // namespace host
