"""Audio services of the stand-in backend."""
