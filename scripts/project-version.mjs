// The product's version is written once, in the host's CMake project(); the UI build and the tests
// read it from there.
import { readFileSync } from "node:fs";

export function projectVersion() {
  const cmakeLists = new URL("../host/CMakeLists.txt", import.meta.url);
  const match = /\bproject\(\s*\S+\s+VERSION\s+(\d+\.\d+\.\d+)\b/.exec(
    readFileSync(cmakeLists, "utf8"),
  );
  if (!match) throw new Error(`${cmakeLists.pathname} names no VERSION in its project() call`);
  return match[1];
}
