import { describe, expect, it } from "vitest";
import { accountStepProblem, passwordStrength, sanitizeUserName, STRENGTH_LABELS } from "./accountRules";

describe("user name field", () => {
  it.each([
    ["a space and a dot are dropped", "a b.c", "abc"],
    ["dashes, underscores and digits stay", "my-name_2", "my-name_2"],
    ["letters outside A-Z are dropped", "zoë", "zo"],
    ["a 31st character is not taken", "a".repeat(31), "a".repeat(30)],
  ])("%s", (_, typed, kept) => {
    expect(sanitizeUserName(typed)).toBe(kept);
  });
});

describe("password strength", () => {
  it.each([
    ["7 lower-case letters", "abcdefg", 0, "Weak"],
    ["8 lower-case letters", "abcdefgh", 1, "Weak"],
    ["8 characters with an upper-case letter and a digit", "abcdeF1x", 3, "Good"],
    ["13 characters adding a punctuation mark", "abcdefghiF1x!", 4, "Strong"],
    ["12 lower-case letters and a digit", "abcdefghijk1", 3, "Good"],
    ["a digit and a symbol only", "1!", 2, "Fair"],
  ])("%s scores %i (%s)", (_, password, score, label) => {
    expect(passwordStrength(password)).toBe(score);
    expect(STRENGTH_LABELS[score]).toBe(label);
  });
});

describe("account step problems, in order", () => {
  it.each([
    ["a mismatching confirmation wins over everything", "ab", "short", "other", "Passwords do not match"],
    ["a short password", "alice", "1234567", "1234567", "Password must be at least 8 characters"],
    ["a 2-character user name", "ab", "12345678", "12345678", "Please enter a valid username (3-30 characters, letters, numbers, - and _ only)"],
    ["a valid entry", "abc", "12345678", "12345678", null],
  ])("%s", (_, name, password, confirmation, problem) => {
    expect(accountStepProblem(name, password, confirmation)).toBe(problem);
  });
});
