# Generated resources embedded into the shared code (generators live in resources/).
# Each entry: wavelorn_generate(<file> <generator> ARGS ...) then wavelorn_embed(Wavelorn <name> <file>).
set(WAVELORN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
