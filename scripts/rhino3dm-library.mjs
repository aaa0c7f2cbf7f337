// The Rhino 3DM reader's files as the page gets them: three.js's copy of rhino3dm (MIT), its
// bindings rewritten into closures (see script-rewrite.mjs).
import { createRequire } from "node:module";
import { rewriteScript, rewrittenScriptPlugin } from "./script-rewrite.mjs";

const require = createRequire(import.meta.url);

// The rhino3dm script that the 3DM loader's worker runs, and its WebAssembly.
export const RHINO3DM_SCRIPT = require.resolve("three/examples/jsm/libs/rhino3dm/rhino3dm.js");
export const RHINO3DM_WASM = require.resolve("three/examples/jsm/libs/rhino3dm/rhino3dm.wasm");

// The new code keeps the names the script's functions get, since the loader's worker reads its
// enums' kinds by their constructors' names.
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

// The script with every rewrite made; throws when one cannot be made or compiled text remains.
export function patchRhino3dm(source) {
  return rewriteScript("rhino3dm", source, REWRITES);
}

// `import url from "virtual:rhino3dm-script"` gives the rewritten script's URL.
export function rhino3dmPlugin() {
  return rewrittenScriptPlugin({ name: "rhino3dm", path: RHINO3DM_SCRIPT, patch: patchRhino3dm });
}
