/*
 * Implements the host side of the VST3 interfaces: the application name and edit counting, a
 * growable stream for component state, and per-block parameter change queues, plus conversion of
 * the interfaces' UTF-16 text to UTF-8. Each queryInterface chains give calls and sets obj to null
 * only when none matches. MemoryStream's read, write, seek and tell all move one shared position.
 * ParameterChanges hands out pointers into its own vector of queues, so those pointers stay valid
 * only while the vector keeps its reserved storage.
 */
#include "HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace
{
// The static_cast gives the pointer adjusted to the requested base, which differs between bases
// under multiple inheritance; on a mismatch obj is left untouched so calls can be chained.
template <typename Interface, typename Object>
bool give (Object* object, const TUID iid, void** obj)
{
    if (! FUnknownPrivate::iidEqual (iid, Interface::iid))
        return false;
    *obj = static_cast<Interface*> (object);
    return true;
}
} // namespace

std::string toUtf8 (const Vst::TChar* text)
{
    std::string out;
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i)
    {
        // Read as unsigned 16-bit so that code units above 0x7fff are not sign-extended.
        std::uint32_t c = (std::uint16_t) text[i];
        // A high surrogate followed by a low one forms one code point, e.g. d83d de00 gives
        // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. Reading text[i + 1] stays in bounds because c
        // is non-zero, so the next unit is at worst the terminator.
        if (c >= 0xd800 && c < 0xdc00 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + ((std::uint16_t) text[++i] - 0xdc00);

        // The code point's range picks the UTF-8 length: 1 byte below 0x80, 2 below 0x800, 3 below
        // 0x10000, otherwise 4; e.g. 0xe9 becomes c3 a9.
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
            out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
        else if (c < 0x10000)
            out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
        else
            out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
    }
    return out;
}

//==============================================================================
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char text[] = "Qelo VST3 check host";
    // sizeof includes the terminating zero, so the copied name ends with a zero too; each ASCII
    // byte widens directly to a UTF-16 unit.
    for (size_t i = 0; i < sizeof text; ++i)
        name[i] = (Vst::TChar) text[i];
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API HostApplication::performEdit (Vst::ParamID, Vst::ParamValue)
{
    // Counts only performEdit; beginEdit and endEdit are accepted but not counted.
    ++edits;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID iid, void** obj)
{
    if (give<Vst::IHostApplication> (this, iid, obj) || give<Vst::IComponentHandler> (this, iid, obj))
        return kResultOk;
    // FUnknown is handed out through the IHostApplication base, since both bases derive from
    // FUnknown and a cast to it directly would be ambiguous.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamps to the bytes left after position and never below zero: with 10 bytes and position 8,
    // asking for 5 reads 2; a position past the end reads 0. Short reads still return kResultOk.
    const auto n = (size_t) std::max<int32> (0, std::min<int64> (numBytes, (int64) data.size() - (int64) position));
    if (n > 0)
        std::memcpy (buffer, data.data() + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) n;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Writing past the end grows the vector, zero-filling any gap left by an earlier seek beyond
    // the end.
    if (position + (size_t) numBytes > data.size())
        data.resize (position + (size_t) numBytes);
    std::memcpy (data.data() + position, buffer, (size_t) numBytes);
    position += (size_t) numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    // Any mode other than current or end counts from the start.
    if (mode == kIBSeekCur)
        base = (int64) position;
    else if (mode == kIBSeekEnd)
        base = (int64) data.size();
    const auto target = base + pos;
    // Only negative targets are refused; a target past the end is kept and handled by read and
    // write.
    if (target < 0)
        return kInvalidArgument;
    position = (size_t) target;
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos != nullptr)
        *pos = (int64) position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    if (give<IBStream> (this, iid, obj) || give<FUnknown> (this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kInvalidArgument;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points are appended in call order, neither sorted nor merged by offset.
    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
    if (give<Vst::IParamValueQueue> (this, iid, obj) || give<FUnknown> (this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    // Each id gets at most one queue; a repeated id returns the existing one.
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i].id == id)
        {
            index = (int32) i;
            return &queues[i];
        }

    if (queues.size() == queues.capacity())
        return nullptr; // never reallocate under a plug-in that holds a queue
    index = (int32) queues.size();
    queues.emplace_back();
    queues.back().id = id;
    return &queues.back();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    if (give<Vst::IParameterChanges> (this, iid, obj) || give<FUnknown> (this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}
