// A failure as plain data, so that it can cross from a worker to the page and be thrown there
// again with the same kind and text.
import { ModelRefusal } from "../limits.js";

const KINDS = {
  Error,
  RangeError,
  TypeError,
  SyntaxError,
  ReferenceError,
  EvalError,
  URIError,
  ModelRefusal,
};

export function errorRecord(error) {
  // Anything else thrown is passed on as it is where it can cross, as its text where it cannot.
  if (!(error instanceof Error)) {
    return { thrown: error !== null && typeof error === "object" ? String(error) : error };
  }
  return { name: error.name, message: error.message };
}

export function errorFromRecord(record) {
  if (Object.hasOwn(record, "thrown")) return record.thrown;
  const Kind = Object.hasOwn(KINDS, record.name) ? KINDS[record.name] : Error;
  const error = new Kind(record.message);
  if (error.name !== record.name) error.name = record.name;
  return error;
}
