// Nothing answers at the model server's address and a server program is on PATH: the app starts
// it at set-up, and the page can list its models. The runner then checks that it ended with the app.
const status = await (async () => {
  for (;;) {
    const s = await window.__WISPS_IPC__.invoke('check_ollama_status');
    if (s.running) return s;
    if (Date.now() > selfTestDeadline) throw new Error('the model server never answered');
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
})();
if (!status.models.includes('llama3.2:1b')) throw new Error('models: ' + JSON.stringify(status.models));
