// Lint rules of the page, run by `npm test`. Imports flow one way: the shared
// code (components, lib, stores, i18n) knows nothing of the pages or the frame,
// the pages use the shared code and never the frame's internals, and only the
// bridge module touches the object the desktop shell injects.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const FRAME = {
  regex: "^(@/|(\\.{1,2}/)+)frame(/|$)",
  message: "Pages and shared code do not reach into the frame; move what both need to components, lib or stores.",
};
const PAGES = {
  regex: "^(@/|(\\.{1,2}/)+)pages(/|$)",
  message: "Shared code does not know the pages.",
};
const SHELL_OBJECT = {
  regex: "^(@/|(\\.{1,2}/)+)lib/internals$",
  message: "Only the bridge module touches the shell's injected object; use @/lib/bridge.",
};

function restrict(...patterns) {
  return { "no-restricted-imports": ["error", { patterns }] };
}

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  { files: ["src/frame/**", "src/main.tsx"], rules: restrict(SHELL_OBJECT) },
  { files: ["src/pages/**"], rules: restrict(FRAME, SHELL_OBJECT) },
  { files: ["src/components/**", "src/stores/**", "src/i18n/**"], rules: restrict(FRAME, PAGES, SHELL_OBJECT) },
  { files: ["src/lib/**"], rules: restrict(FRAME, PAGES) },
  { files: ["*.config.{js,ts}", "text-tables.ts", "start-script.ts"], languageOptions: { globals: globals.node } },
);
