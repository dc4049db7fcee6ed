// Runs the host detector natively on this machine's processes and prints what it leaves
// on the installer's stack, from the top: the count, then the host names.

#include "../Tamrik.h"

#include <clocale>
#include <cstdio>

int main()
{
    std::setlocale (LC_ALL, "");
    const int stringSize = 1024;
    NsisStackNode* stack = nullptr;

    getDawProcesses (nullptr, stringSize, nullptr, &stack, nullptr);

    while (stack != nullptr)
    {
        NsisStackNode* node = stack;
        std::printf ("%ls\n", node->text);
        stack = node->next;
        GlobalFree (node);
    }

    return 0;
}
