// Prints "generator<TAB>reading statement" for each catalogue entry, in order.

#include "ties/GeneratorList.h"
#include "resync/Plan.h"
#include "resync/WindowStatements.h"

#include <cstdio>

int main()
{
    for (const auto& entry : qv::resync::planWindowRun(qv::ties::generatorList()).entries)
        std::printf("%s\t%s\n", entry.generator.c_str(), qv::resync::readingStatement(entry).c_str());
    return 0;
}
