# Sourced by the scripts that configure a build tree ($top is the clone): how a new tree is made.
# Ninja where it is installed: it starts a unit as soon as its own inputs are ready, where make
# waits for whole targets. CMake reads CMAKE_GENERATOR only when it makes a tree, so a tree
# configured before keeps its generator.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
    export CMAKE_GENERATOR=Ninja
fi
# The compiler cache where installed, with paths relative to the clone, so that another clone's
# builds (a fresh CI checkout) reuse it. Depend mode: a unit the cache lacks is compiled once, its
# dependencies read from the compiler's own list; the default mode runs the preprocessor first,
# about a sixth more CPU on a cold cache.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
fi
