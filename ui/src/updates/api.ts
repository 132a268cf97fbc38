// The update commands (see shell/api.ts); none of them takes the user's credentials.
import { defineApi } from "../shell/api";

export const updatesApi = defineApi((call) => ({
  checkHeavyUpdate: () => call.plain("check_heavy_update"),
  backendVersion: () => call.plain("get_backend_version"),
  isHeavyBundle: () => call.plain("is_heavy_bundle"),
  download: (url: string) => call.plain("download_heavy_update", { url }),
  verify: (path: string, expectedSha256: string) => call.plain("verify_heavy_update", { path, expectedSha256 }),
  install: (archivePath: string) => call.plain("install_heavy_update", { archivePath }),
}));
