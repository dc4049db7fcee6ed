// The installer plug-in's string stack: strings the installer pushes, process names the
// system reports, and the two exports that pop and push them.

#include "FuzzHarness.h"

#include <Tamrik.h>

#include <string>
#include <vector>

namespace
{
/** Reads the fuzzer's bytes front to back; zeros once they run out. */
class Reader
{
public:
    Reader (const std::uint8_t* d, std::size_t n)
        : data (d)
        , size (n)
    {
    }

    bool empty() const { return pos >= size; }
    unsigned byte() { return pos < size ? data[pos++] : 0u; }
    unsigned word()
    {
        const unsigned low = byte();
        return low | (byte() << 8);
    }

    /** Up to maxLength UTF-16 code units, zeros and unpaired surrogates included. */
    std::wstring text (std::size_t maxLength)
    {
        std::wstring s (std::min<std::size_t> (word(), maxLength), L'\0');
        for (auto& c : s)
            c = (wchar_t) word();
        return s;
    }

private:
    const std::uint8_t* data;
    std::size_t size, pos = 0;
};

/** The installer's side of the stack: nodes of stringSize characters, freed as it frees them. */
struct InstallerStack
{
    explicit InstallerStack (int size)
        : stringSize (size)
    {
    }

    ~InstallerStack()
    {
        while (top != nullptr)
        {
            auto* node = top;
            top = node->next;
            GlobalFree (node);
        }
    }

    void push (const std::wstring& text)
    {
        auto* node = static_cast<NsisStackNode*> (GlobalAlloc (GPTR, sizeof (NsisStackNode) + (size_t) stringSize * sizeof (WCHAR)));
        if (node == nullptr)
            return;
        lstrcpynW (node->text, text.c_str(), stringSize);
        node->next = top;
        top = node;
    }

    /** Empty when every string on the stack ends within its node, else what does not. */
    std::string check() const
    {
        for (const auto* node = top; node != nullptr; node = node->next)
        {
            int length = 0;
            while (length < stringSize && node->text[length] != 0)
                ++length;
            if (length == stringSize)
                return "a stack string without its terminator";
        }
        return {};
    }

    const int stringSize;
    NsisStackNode* top = nullptr;
    WCHAR variables[25 * 1024] = {};
};
} // namespace

std::string runFuzzInput (const std::uint8_t* data, std::size_t size)
{
    standInReset();
    Reader in (data, size);

    // The installer's string size: 1024 or 8192 in practice; anything from 1 here.
    const int stringSize = 1 + (int) (in.word() % 9000);
    std::string problem;

    {
        InstallerStack stack (stringSize);

        while (! in.empty() && problem.empty())
        {
            switch (in.byte() % 5)
            {
                case 0:
                    stack.push (in.text (9000));
                    break;

                case 1:
                {
                    std::vector<std::wstring> names (in.byte() % 8);
                    for (auto& name : names)
                        name = in.text (400);

                    std::vector<const WCHAR*> pointers;
                    for (const auto& name : names)
                        pointers.push_back (name.c_str());
                    standInServeProcesses (pointers.data(), (int) pointers.size());
                    ::getDawProcesses (nullptr, stringSize, stack.variables, &stack.top, nullptr);
                    break;
                }

                case 2:
                    ::nsis_custom_ui (nullptr, stringSize, stack.variables, &stack.top, nullptr);
                    break;

                case 3:
                    standInSetAllocationFails ((in.byte() & 1) != 0);
                    break;

                default:
                    standInSetSnapshotFails ((in.byte() & 1) != 0);
                    break;
            }

            if (problem.empty())
                problem = stack.check();
        }

        standInSetAllocationFails (FALSE);
    }

    // The message box shows at most what its buffer holds.
    for (int i = 0; i < standInMessageBoxCount() && problem.empty(); ++i)
        if (std::wstring (standInMessageBoxAt (i)->text).size() >= TAMRIK_CUSTOM_UI_BUFFER_SIZE)
            problem = "a message longer than the pop buffer";

    if (problem.empty() && standInLiveAllocations() != 0)
        problem = "stack memory not given back";
    if (problem.empty() && standInOpenSnapshots() != 0)
        problem = "a snapshot left open";

    standInReset();
    return problem;
}
