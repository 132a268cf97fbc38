// The catalogue lives with the shared code, since the Blocks screens name skills by it too.
export * from "../shared/skillCatalogue";
export { formatXP } from "../shared/formatXP";
