/*
 * Hands each fuzzed input to runProgramOnDeck as a deck for DykeModel.
 */
#include "dyke/dyke_model.hpp"
#include "program_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::runProgramOnDeck<dyke::DykeModel>(data, size, "--dyke");
}
