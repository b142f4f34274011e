// Minimal declaration of the VST2 bank-chunk record that JUCE's VST3 wrapper writes in
// front of its state when it is built to replace a VST2 plug-in. Written from the
// documented byte layout: seven big-endian 32-bit words, 128 reserved bytes, then the
// chunk size and the chunk itself (the chunk starts at byte 160). JUCE includes this
// file inside its own Vst2 namespace, so it must not include anything itself.
#pragma once

typedef int VstInt32;

struct fxProgram
{
    VstInt32 chunkMagic;
    VstInt32 byteSize;
    VstInt32 fxMagic;
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numParams;
    char prgName[28];

    union
    {
        float params[1];
        struct
        {
            VstInt32 size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    VstInt32 chunkMagic;
    VstInt32 byteSize;
    VstInt32 fxMagic;
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    char future[128];

    union
    {
        fxProgram programs[1];
        struct
        {
            VstInt32 size;
            char chunk[1];
        } data;
    } content;
};
