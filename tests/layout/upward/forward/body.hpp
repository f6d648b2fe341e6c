// An include across one level: the forward model knows nothing of the solutions.
#include "solutions/report_parser.hpp"
