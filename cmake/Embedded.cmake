# Generated resources embedded into the shared code (generators live in resources/).
# Each entry: wavelorn_generate(<file> <generator> ARGS ...) then wavelorn_embed(Wavelorn <name> <file>).
set(WAVELORN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")

# The two impulse responses of the convolution stages.
wavelorn_generate("${WAVELORN_GENERATED_DIR}/InputImpulseResponse.wav" impulse_response_generator ARGS input)
wavelorn_embed(Wavelorn inputImpulseResponse "${WAVELORN_GENERATED_DIR}/InputImpulseResponse.wav")
wavelorn_generate("${WAVELORN_GENERATED_DIR}/ReverbImpulseResponse.wav" impulse_response_generator ARGS reverb)
wavelorn_embed(Wavelorn reverbImpulseResponse "${WAVELORN_GENERATED_DIR}/ReverbImpulseResponse.wav")

# The two tape-noise loops played under the echo.
wavelorn_generate("${WAVELORN_GENERATED_DIR}/OriginalNoiseRecording.wav" wavelorn_tape_noise_generator ARGS original)
wavelorn_embed(Wavelorn originalNoiseRecording "${WAVELORN_GENERATED_DIR}/OriginalNoiseRecording.wav")
wavelorn_generate("${WAVELORN_GENERATED_DIR}/FullNoiseRecording.wav" wavelorn_tape_noise_generator ARGS full)
wavelorn_embed(Wavelorn fullNoiseRecording "${WAVELORN_GENERATED_DIR}/FullNoiseRecording.wav")
