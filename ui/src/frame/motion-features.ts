// The animation features of the frame's motion components, loaded after the
// start-up script as a chunk of their own (see LazyMotion in AppRoot).
export { domMax as default } from "framer-motion";
