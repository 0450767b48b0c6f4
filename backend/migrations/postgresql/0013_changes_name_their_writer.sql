-- A change's notice goes out from whichever server numbers it, often not the one that wrote it. The entry names
-- the session that wrote it, so that each server passes over only the notices of its own writes (which it
-- announced itself) and announces everyone else's.
ALTER TABLE sync_log ADD COLUMN writer integer;

CREATE OR REPLACE FUNCTION sync_log_note() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  changed record;
  owner_id text;
BEGIN
  IF TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id THEN
    -- A changed id ends the old row and starts a new one.
    DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = OLD.id;
    INSERT INTO sync_log (table_name, row_id, owner, deleted, writer)
      VALUES (TG_TABLE_NAME, OLD.id, sync_log_owner(to_jsonb(OLD), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]), 1,
              pg_backend_pid());
  END IF;
  IF TG_OP = 'DELETE' THEN changed := OLD; ELSE changed := NEW; END IF;
  IF TG_ARGV[0] = 'column' THEN
    owner_id := to_jsonb(changed) ->> TG_ARGV[1];
  ELSIF TG_ARGV[0] = 'parent' THEN
    owner_id := sync_log_owner(to_jsonb(changed), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]);
  END IF;
  DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = changed.id;
  INSERT INTO sync_log (table_name, row_id, owner, deleted, writer)
    VALUES (TG_TABLE_NAME, changed.id, owner_id, CASE WHEN TG_OP = 'DELETE' THEN 1 ELSE 0 END, pg_backend_pid());
  RETURN NULL;
END $$;
