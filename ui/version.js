// The product's version, handed to the build from the host's CMake project (see vite.config.js).
export const VERSION = import.meta.env.VORN_VERSION;
