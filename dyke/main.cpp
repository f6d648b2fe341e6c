#include <string>
#include <vector>

#include "cli/info_options.hpp"
#include "driver/run.hpp"
#include "dyke/dyke_model.hpp"
#include "files/console.hpp"

int main(int argc, char** argv) {
    files::StandardConsole console;
    if (const auto status = cli::handleInfoOptions(dyke::DykeModel::program, argc, argv, console)) return *status;
    return driver::run<dyke::DykeModel>(std::vector<std::string>(argv + 1, argv + argc), console);
}
