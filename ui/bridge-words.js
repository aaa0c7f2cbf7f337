// The words of the bridge to the host as they travel: the names of the commands and events and
// the keys of the commands' records, from the one table the host's constants are made from too.
import table from "../bridge.json" with { type: "json" };

export const commands = Object.freeze({ ...table.commands });
export const events = Object.freeze({ ...table.events });
export const keys = Object.freeze({ ...table.keys });
