#pragma once

namespace verindal
{
/**
    The dry path's short delay line, so that the dry signal lines up with the oversampled
    wet signal in HQ.

    Placeholder: no storage yet; block processing does not use it until HQ is built.
*/
class QX_DelayLine
{
public:
    double sampleRate = 44100.0;
};
} // namespace verindal
