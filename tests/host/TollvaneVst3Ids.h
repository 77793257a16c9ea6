#pragma once

#include "pluginterfaces/vst/vsttypes.h"

/** The VST3 parameter IDs under which hosts see Tollvane's parameters. */
namespace TollvaneVst3Ids
{
    constexpr Steinberg::Vst::ParamID quantize   = 0x2F7DF678;
    constexpr Steinberg::Vst::ParamID rootNote   = 0x760B63F4;
    constexpr Steinberg::Vst::ParamID scale      = 0x0683094A;
    constexpr Steinberg::Vst::ParamID brightness = 0x26A22C51;
    constexpr Steinberg::Vst::ParamID decay      = 0x05B097BA;
    constexpr Steinberg::Vst::ParamID reverb     = 0x484EE9D2;
    constexpr Steinberg::Vst::ParamID panWidth   = 0x3E706729;
    constexpr Steinberg::Vst::ParamID bypass     = 0x62797073;

    /** The seven own parameters, then Bypass: the ones saved with the state. */
    inline constexpr Steinberg::Vst::ParamID savedParameters[] = { quantize, rootNote, scale, brightness,
                                                                  decay, reverb, panWidth, bypass };

    /** JUCE's stand-in parameters for MIDI controllers: 130 per channel (128 controllers, channel
        pressure, pitch bend), channels counted from 0.
    */
    constexpr Steinberg::Vst::ParamID firstMidiController = 0x6D636D00;
    constexpr int midiControllersPerChannel = 130;

    constexpr Steinberg::Vst::ParamID midiController (int channel, int controller)
    {
        return firstMidiController
             + static_cast<Steinberg::Vst::ParamID> (channel * midiControllersPerChannel + controller);
    }
}
