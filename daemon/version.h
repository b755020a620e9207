// The daemon's version text. It belongs to the report protocol, not to the
// project's release number: the start message shows it and every report carries
// it as its User-Agent. The build reads it from here for everything else that
// speaks as a box (the fleet simulator, the benchmark's curl loop, the manuals).
#pragma once

#define MORVO_VERSION "v0.1.6"
