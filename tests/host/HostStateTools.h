#pragma once

#include "Vst3PluginHost.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/** Building, saving and restoring state blocks in host-level tests. */
namespace HostStateTools
{
    using Bytes = std::vector<char>;

    /** The processor's own block: "VC2!", the text's length (little-endian), the text and a zero. */
    Bytes processorBlock (const std::string& text);

    /** The type of the framework's private tree, which is also the marker ending its trailer. */
    inline const std::string privateDataType = "JUCEPrivateData";

    Bytes bytes (std::initializer_list<int> values);
    Bytes concat (std::initializer_list<Bytes> parts);
    void append (Bytes& destination, const Bytes& source);

    /** A zero-terminated string, as value trees store names and types. */
    Bytes zeroTerminated (const std::string& text);

    /** The framework's compressed integer: a byte count, then that many little-endian bytes. */
    Bytes compressedInt (uint32_t value);

    Bytes littleEndian64 (uint64_t value);
    uint64_t readLittleEndian64 (const char* bytes);

    /** The 15 bytes that end the trailer, without a terminator. */
    Bytes trailerMarker();

    /** The processor's block in front of a well-formed trailer, or nothing when there is none. */
    Bytes getProcessorPart (const Bytes& state);

    /** The normalised values of the parameters saved with the state (TollvaneVst3Ids::savedParameters). */
    std::vector<double> getOwnValues (const Vst3PluginHost& host);

    /** Values equal to within the precision of the processor's floats. */
    void expectSameValues (const std::vector<double>& actual, const std::vector<double>& expected);

    /** Moves parameters as a host does while playing: the controller, then one processed block. */
    bool setValues (Vst3PluginHost& host, const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes);

    struct SavedState
    {
        Bytes state;
        std::vector<double> values;
    };

    /** The state of an instance whose own parameters all differ from their defaults. */
    SavedState makeSavedState (bool bypassed);

    /** IComponent::setState with the stream, then the controller's setComponentState with the bytes,
        as hosts restore. A call that has not returned after the given time ends the test program: a
        hang fails like a crash. Returns the component's answer.
    */
    Steinberg::tresult restore (Vst3PluginHost& host, Steinberg::IBStream& componentStream, const Bytes& block,
                                int secondsAllowed = 60);

    /** The same with the SDK's memory stream over the bytes. */
    Steinberg::tresult restore (Vst3PluginHost& host, const Bytes& block, int secondsAllowed = 60);
}
