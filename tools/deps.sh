# Installs the Debian packages a step needs, only those missing. Sourced by
# the README's two commands.
tessel_need() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >&2
  fi
}

# openimageio-tools: Debian's OpenImageIO CMake package names its command-line
# tools as imported targets and refuses to configure when they are missing;
# the tests run its oiiotool too. cpp-httplib and nlohmann-json: the server
# and JSON of tessel serve, and tessel's saved looks. libtiff: the EXIF
# block (the colour label) of tessel's TIFF files; OpenEXR: the parts of
# multi-part files, which tessel joins itself.
TESSEL_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libopenimageio-dev openimageio-tools libcli11-dev
  libcpp-httplib-dev nlohmann-json3-dev libtiff-dev libopenexr-dev)

# The Windows build: the MinGW-w64 cross compiler and resource compiler,
# GoogleTest's sources to build for Windows, and wine to run the result.
TESSEL_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 wine wine64 googletest)

# The reliability stages: clang with libFuzzer and its sanitizer runtimes for
# the fuzz harness (gcc's sanitizers come with build-essential), and
# llvm-symbolizer for readable sanitizer reports.
TESSEL_RELIABILITY_PACKAGES=(clang libclang-rt-14-dev llvm)

# Not needed by any step: ccache, which developers working in several git
# worktrees put in front of the compiler to share one cache between them
# (see ARCHITECTURE.md, "Building while you work"), and debootstrap, which
# builds the minimal Debian system the README's commands are checked on.
TESSEL_DEVELOPER_PACKAGES=(ccache debootstrap)

# The browser tests of the gallery and preview pages, and the preview
# benchmark: Chromium, driven through playwright-core from npm (package.json,
# installed by `npm ci`).
TESSEL_BROWSER_PACKAGES=(chromium)

# Node and npm for them: Debian's, unless a node is there already. A node
# from another source brings its own npm, which Debian's npm package would
# replace, so each is installed only when its command is missing.
tessel_need_node() {
  command -v node >/dev/null 2>&1 || tessel_need nodejs
  command -v npm >/dev/null 2>&1 || tessel_need npm
}
