// Lint rules of the page, run by `npm test`. Imports flow one way: the shared
// code (components, lib, stores, i18n) knows nothing of the pages or the frame,
// the pages use the shared code and never the frame's internals, only the
// bridge module touches the object the desktop shell injects, and components
// leave the calls to the back end to hooks, services and stores.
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

// A component draws; what it needs from the back end its page's hooks and
// services fetch, or the stores. Telling whether the page runs in the shell
// at all (`isDesktopShell`) is no call.
const BRIDGE_CALLS = {
  regex: "^(@/|(\\.{1,2}/)+)lib/bridge$",
  importNames: ["invoke", "unlisted", "invokeLogged", "api", "listen", "once", "emit", "emitTo", "Channel", "unlisten"],
  message: "A component does not call the back end itself: move the call into its page's hook (use*.ts), a service or a store.",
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
  { files: ["src/frame/**/*.tsx", "src/main.tsx"], rules: restrict(SHELL_OBJECT, BRIDGE_CALLS) },
  { files: ["src/pages/**"], rules: restrict(FRAME, SHELL_OBJECT) },
  { files: ["src/pages/**/*.tsx"], rules: restrict(FRAME, SHELL_OBJECT, BRIDGE_CALLS) },
  { files: ["src/components/**", "src/stores/**", "src/i18n/**"], rules: restrict(FRAME, PAGES, SHELL_OBJECT) },
  { files: ["src/components/**/*.tsx"], rules: restrict(FRAME, PAGES, SHELL_OBJECT, BRIDGE_CALLS) },
  { files: ["src/lib/**"], rules: restrict(FRAME, PAGES) },
  { files: ["*.config.{js,ts}", "text-tables.ts", "start-script.ts"], languageOptions: { globals: globals.node } },
);
