// An include that points up: the solver knows nothing of files/.
#include "files/console.hpp"
