// Debian's SOCI was configured with Boost, so its headers pull in
// Boost.Fusion, which only matters for binding Boost types. We bind none;
// dropping the flag spares every build machine the Boost headers. The
// library's compiled code does not depend on it.
#include_next <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
