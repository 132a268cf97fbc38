import "./styles/theme.css";
import { mountEntry } from "./entry";

const container = document.getElementById("root");
if (!container) throw new Error('The page has no element with the id "root"');
mountEntry(container, window.location.pathname);
