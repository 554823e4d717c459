#include "support/api_test.hpp"
