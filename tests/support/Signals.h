#pragma once

#include <complex>
#include <functional>
#include <vector>

// Signal helpers shared by the DSP tests: sine probes and level measurements.
namespace wavelorn::test
{

/** One sample in, one sample out: the shape every probe below drives. */
using SampleProcessor = std::function<float (float)>;

/** A sine of the given frequency and peak amplitude, phase 0 at sample 0. */
std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 0.5f);

/** Complex response of a processor at one frequency: a sine is played for
    settleSeconds (so the transient dies away), then a sine, a cosine and a constant are
    fitted to measureSeconds of output. Magnitude is the gain, argument the phase shift
    (radians, negative for a delay); an offset in the output does not count.
*/
std::complex<double> probeResponse (const SampleProcessor& process, double frequencyHz, double sampleRate,
                                    double amplitude = 0.25, double settleSeconds = 0.5, double measureSeconds = 0.2);

/** |probeResponse| in dB. */
double probeGainDb (const SampleProcessor& process, double frequencyHz, double sampleRate,
                    double amplitude = 0.25, double settleSeconds = 0.5, double measureSeconds = 0.2);

/** Gain to dB, with 0 mapped to -400 dB so comparisons stay finite. */
double toDb (double gain);

double rms (const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = std::size_t (-1));

double peak (const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = std::size_t (-1));

bool allFinite (const std::vector<float>& samples);

/** Runs every sample of input through process and returns the outputs. */
std::vector<float> render (const SampleProcessor& process, const std::vector<float>& input);

/** Phase delay in samples of a probed response at one frequency: -arg / omega. Only
    unambiguous while the delay stays under half a period.
*/
double phaseDelaySamples (std::complex<double> response, double frequencyHz, double sampleRate);

} // namespace wavelorn::test
