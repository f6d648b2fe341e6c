/*
 * Hands the arguments after the program name to the command and returns its status.
 */
#include <string>
#include <vector>

#include "survey/messages.hpp"
#include "survey/program.hpp"

int main(int argc, char** argv) {
    survey::StandardMessages messages;
    return survey::runMagsurvey(std::vector<std::string>(argv + 1, argv + argc), messages);
}
