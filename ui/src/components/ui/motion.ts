import type { Variants } from "framer-motion";

/** A list container that fades in and starts its children 0.1 s apart. */
export const listContainer: Variants = {
  hidden: { opacity: 0 },
  show: { opacity: 1, transition: { staggerChildren: 0.1 } },
};

/** A list item that fades in from 20 px below. */
export const listItem: Variants = {
  hidden: { opacity: 0, y: 20 },
  show: { opacity: 1, y: 0 },
};
