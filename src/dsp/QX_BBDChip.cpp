/*
 * Holds the fixed table of bucket-brigade chip models and a lookup by name. Each row gives a
 * chip's stage count, delay range in ms, dynamic range, distortion percentage and bandwidth.
 * findBBDChip scans the rows in table order and hands back a pointer into the table itself.
 */
#include "dsp/QX_BBDChip.h"

namespace verindal
{

// The row count must match numBBDChipModels: extra rows fail to compile, and missing rows would be
// left empty with zero values.
const std::array<QX_BBDChip, numBBDChipModels> bbdChipModels {{
    // name              stages  minDelayMs maxDelayMs dynamicRangeDb distortion% bandwidthHz
    { "MN3002",           512,   0.32f,     25.6f,     70.0f,         0.4f,       12000.0f },
    { "MN3002_CE1",       512,   0.32f,     25.6f,     80.0f,         0.4f,       12000.0f },
    { "MN3002_HDR",       512,   0.32f,     25.6f,     96.0f,         0.4f,       12000.0f },
    { "MN3005",           4096,  20.8f,     208.42f,   75.0f,         1.0f,       10000.0f },
    { "MN3005_EH7810",    4096,  17.4f,     310.5f,    75.0f,         1.0f,       10000.0f },
    { "MN3007",           1024,  5.12f,     51.2f,     80.0f,         0.5f,       12000.0f },
    { "MN3009",           256,   0.64f,     12.8f,     88.0f,         0.3f,       14000.0f },
    { "RD5106A",          256,   0.17f,     170.0f,    70.0f,         1.5f,       10000.0f },
    { "RD5108A",          1024,  2.048f,    4096.0f,   60.0f,         1.1f,       10000.0f },
    { "SAD512",           512,   0.17f,     170.0f,    70.0f,         1.5f,       10000.0f },
    { "SAD1204",          1024,  0.34f,     340.0f,    70.0f,         1.5f,       10000.0f },
    { "TDA1097",          1536,  7.68f,     153.6f,    77.0f,         1.5f,       25000.0f },
    { "TDA1097_VRS",      1536,  7.68f,     153.6f,    70.0f,         1.5f,       25000.0f },
    { "- None -",         4096,  0.01f,     1000.0f,   100.0f,        0.0f,       44100.0f },
}};

const QX_BBDChip* findBBDChip (const juce::String& name) noexcept
{
    // This is an exact, case-sensitive match, and the first matching row wins.
    for (const auto& chip : bbdChipModels)
        if (chip.name == name)
            return &chip;

    // When no row matches, callers get nullptr and must check for it before use.
    return nullptr;
}

} // namespace verindal
