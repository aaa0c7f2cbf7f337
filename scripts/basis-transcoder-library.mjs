// The KTX2 reader's Basis Universal transcoder as the page gets it: three.js's copy (Apache 2.0),
// its bindings rewritten into closures (see script-rewrite.mjs).
import { createRequire } from "node:module";
import { rewriteScript, rewrittenScriptPlugin } from "./script-rewrite.mjs";

const require = createRequire(import.meta.url);

// The transcoder script that the KTX2 loader's workers run, and its WebAssembly.
export const BASIS_SCRIPT = require.resolve("three/examples/jsm/libs/basis/basis_transcoder.js");
export const BASIS_WASM = require.resolve("three/examples/jsm/libs/basis/basis_transcoder.wasm");

const REWRITES = [
  {
    what: "the invoker of bound functions",
    from: "function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync){",
    to: "return createNamedFunction(humanName,invokerFn)}",
    code: `function craftInvokerFunction(humanName,argTypes,classType,cppInvokerFunc,cppTargetFunc,isAsync){var argCount=argTypes.length;if(argCount<2){throwBindingError("argTypes array size mismatch! Must at least get return value and 'this' types!")}var isClassMethodFunc=argTypes[1]!==null&&classType!==null;var needsDestructorStack=usesDestructorStack(argTypes);var returns=argTypes[0].name!=="void";var expected=argCount-2;var invokerFn=function(...args){if(args.length!==expected){throwBindingError("function "+humanName+" called with "+args.length+" arguments, expected "+expected)}var destructors=needsDestructorStack?[]:null;var wired=[];var thisWired;if(isClassMethodFunc){thisWired=argTypes[1]["toWireType"](destructors,this)}for(var i=0;i<expected;++i){wired.push(argTypes[i+2]["toWireType"](destructors,args[i]))}var rv=isClassMethodFunc?cppInvokerFunc(cppTargetFunc,thisWired,...wired):cppInvokerFunc(cppTargetFunc,...wired);if(needsDestructorStack){runDestructors(destructors)}else{for(var i=isClassMethodFunc?1:2;i<argTypes.length;++i){if(argTypes[i].destructorFunction!==null){argTypes[i].destructorFunction(i===1?thisWired:wired[i-2])}}}if(returns){return argTypes[0]["fromWireType"](rv)}};return createNamedFunction(humanName,invokerFn)}`,
  },
  {
    what: "the method caller of JavaScript values",
    from: "var functionBody=`return function (obj, func, destructorsRef, args) {\\n`;",
    to: "var invokerFunction=newFunc(Function,params)(...args);",
    code: `var invokerFunction=function(obj,func,destructorsRef,args){var values=[];var offset=0;for(var i=0;i<argCount;++i){values.push(types[i].readValueFromPointer(args+offset));offset+=types[i]["argPackAdvance"]}var rv=kind===1?new func(...values):kind===0?func.call(obj,...values):func.call(...values);if(!retType.isVoid){return emval_returnValue(retType,destructorsRef,rv)}};`,
  },
  {
    what: "the global object",
    from: "var emval_get_global=()=>{",
    to: '("return this")()};',
    code: "var emval_get_global=()=>globalThis;",
  },
];

// The script with every rewrite made; throws when one cannot be made or compiled text remains.
export function patchBasisTranscoder(source) {
  return rewriteScript("basis_transcoder", source, REWRITES);
}

// `import url from "virtual:basis-transcoder-script"` gives the rewritten script's URL.
export function basisTranscoderPlugin() {
  return rewrittenScriptPlugin({
    name: "basis-transcoder",
    path: BASIS_SCRIPT,
    patch: patchBasisTranscoder,
  });
}
