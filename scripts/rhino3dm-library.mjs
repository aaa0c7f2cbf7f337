// The Rhino 3DM reader's files as the page gets them: three.js's copy of rhino3dm (MIT), whose
// bindings are built at start-up by compiling source text, rewritten so that the same bindings are
// closures, since the page's content policy lets WebAssembly compile and never lets script text
// run. The build fails when a rewrite no longer finds its place or any compiled text remains.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);

// The rhino3dm script that the 3DM loader's worker runs, and its WebAssembly.
export const RHINO3DM_SCRIPT = require.resolve("three/examples/jsm/libs/rhino3dm/rhino3dm.js");
export const RHINO3DM_WASM = require.resolve("three/examples/jsm/libs/rhino3dm/rhino3dm.wasm");

// Each rewrite: where it starts and ends in the script (the whole of one function or statement,
// found once) and what takes its place. The new code keeps the names the script's functions get,
// since the loader's worker reads its enums' kinds by their constructors' names.
const REWRITES = [
  {
    what: "the named function maker",
    from: "function createNamedFunction(name,body){",
    to: "}function extendError(",
    keepEnd: true,
    code: `function createNamedFunction(name,body){name=makeLegalFunctionName(name);var named=function(){"use strict";return body.apply(this,arguments)};Object.defineProperty(named,"name",{value:name});return named`,
  },
  {
    what: "the invoker of bound functions",
    from: "function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc){",
    to: "return invokerFunction}",
    code: `function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc){var argCount=argTypes.length;if(argCount<2){throwBindingError("argTypes array size mismatch! Must at least get return value and 'this' types!")}var isClassMethodFunc=argTypes[1]!==null&&classType!==null;var needsDestructorStack=false;for(var i=1;i<argTypes.length;++i){if(argTypes[i]!==null&&argTypes[i].destructorFunction===undefined){needsDestructorStack=true;break}}var returns=argTypes[0].name!=="void";var expected=argCount-2;var invokerFunction=function(){if(arguments.length!==expected){throwBindingError("function "+humanName+" called with "+arguments.length+" arguments, expected "+expected+" args!")}var destructors=needsDestructorStack?[]:null;var wired=[cppTargetFunc];var thisWired;if(isClassMethodFunc){thisWired=argTypes[1].toWireType(destructors,this);wired.push(thisWired)}for(var i=0;i<expected;++i){wired.push(argTypes[i+2].toWireType(destructors,arguments[i]))}var rv=cppInvokerFunc.apply(null,wired);if(needsDestructorStack){runDestructors(destructors)}else{for(var i=isClassMethodFunc?1:2;i<argTypes.length;++i){if(argTypes[i].destructorFunction!==null){argTypes[i].destructorFunction(i===1?thisWired:wired[i-(isClassMethodFunc?0:1)])}}}if(returns){return argTypes[0].fromWireType(rv)}};Object.defineProperty(invokerFunction,"name",{value:makeLegalFunctionName(humanName)});return invokerFunction}`,
  },
  {
    what: "the global object",
    from: "function emval_get_global(){",
    to: '("return this")()}',
    code: "function emval_get_global(){return globalThis}",
  },
  {
    what: "the method caller of JavaScript values",
    from: 'var params=["retType"];var args=[retType];',
    to: "var invokerFunction=new_(Function,params).apply(null,args);",
    code: `var argTypesOf=types.slice(1);var invokerFunction=function(handle,name,destructors,args){var values=[];var offset=0;for(var i=0;i<argTypesOf.length;++i){values.push(argTypesOf[i].readValueFromPointer(args+offset));offset+=argTypesOf[i]["argPackAdvance"]}var rv=handle[name].apply(handle,values);for(var i=0;i<argTypesOf.length;++i){if(argTypesOf[i]["deleteObject"]){argTypesOf[i].deleteObject(values[i])}}if(!retType.isVoid){return retType.toWireType(destructors,rv)}};`,
  },
  {
    what: "the constructor caller of JavaScript values",
    from: "function craftEmvalAllocator(argCount){",
    to: "(requireRegisteredType,Module,Emval.toHandle,getMemory)}",
    code: `function craftEmvalAllocator(argCount){return function(constructor,argTypes,args){var values=[];for(var i=0;i<argCount;++i){var argType=requireRegisteredType(HEAPU32[argTypes>>2],"parameter "+i);values.push(argType.readValueFromPointer(args));args+=argType["argPackAdvance"];argTypes+=4}return Emval.toHandle(new constructor(...values))}}`,
  },
];

// What must not remain: any compiling of source text.
const COMPILED_TEXT = [
  /\bnew\s+Function\b/,
  /(?<![\w$.])Function\s*\(/,
  /\(\s*Function\s*,/,
  /\breturn\s+Function\b/,
  /(?<![\w$.])eval\s*\(/,
];

function rewrite(source, { what, from, to, code, keepEnd = false }) {
  const start = source.indexOf(from);
  if (start < 0 || source.indexOf(from, start + 1) >= 0) {
    throw new Error(`rhino3dm: ${what} is not where it was expected (${JSON.stringify(from)})`);
  }
  const end = source.indexOf(to, start);
  if (end < 0) throw new Error(`rhino3dm: ${what} does not end as expected`);
  return source.slice(0, start) + code + source.slice(keepEnd ? end : end + to.length);
}

// rhino3dm starts inside promises, so a start that fails would leave the loader's worker silent
// forever: in a worker, such a failure is thrown again, which the page hears as the worker's error.
export function withWorkerFailures(source) {
  return `${source}
if (typeof WorkerGlobalScope !== "undefined") {
  self.addEventListener("unhandledrejection", (event) => {
    throw event.reason;
  });
}
`;
}

// The script with every rewrite made; throws when one cannot be made or compiled text remains.
export function patchRhino3dm(source) {
  const patched = withWorkerFailures(REWRITES.reduce(rewrite, source));
  for (const pattern of COMPILED_TEXT) {
    const found = pattern.exec(patched);
    if (found) {
      const around = patched.slice(Math.max(0, found.index - 60), found.index + 60);
      throw new Error(`rhino3dm still compiles source text: …${around}…`);
    }
  }
  return patched;
}

const SCRIPT_PATH = "/@rhino3dm/rhino3dm.js";
const MODULE_ID = "virtual:rhino3dm-script";

// A Vite plugin: `import url from "virtual:rhino3dm-script"` gives the rewritten script's URL, a
// file of the build under a hashed name, or a path the dev server answers.
export function rhino3dmPlugin() {
  let serving = false;
  const script = () => patchRhino3dm(readFileSync(RHINO3DM_SCRIPT, "utf8"));
  return {
    name: "vorn-rhino3dm",
    configResolved(config) {
      serving = config.command === "serve";
    },
    buildStart() {
      // Fails the build at once, not at the first 3DM file.
      if (!serving) script();
    },
    resolveId(id) {
      return id === MODULE_ID ? `\0${MODULE_ID}` : null;
    },
    load(id) {
      if (id !== `\0${MODULE_ID}`) return null;
      if (serving) return `export default ${JSON.stringify(SCRIPT_PATH)};`;
      const ref = this.emitFile({ type: "asset", name: "rhino3dm.js", source: script() });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (new URL(req.url, "http://localhost").pathname !== SCRIPT_PATH) return next();
        res.setHeader("content-type", "text/javascript");
        res.end(script());
      });
    },
  };
}
