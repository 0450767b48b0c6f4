-- Writers no longer take turns on the change log until they commit (each one's flush to disk waited for the one
-- before): a writer adds its entries without a number, and once it has committed a numbering gives them theirs.
-- Numberings take turns until they commit, so numbers still follow the order in which entries became visible,
-- and they send the change notices, whose lock also made every committing writer wait for the one before.
ALTER TABLE sync_log ALTER COLUMN seq DROP IDENTITY;
ALTER TABLE sync_log DROP CONSTRAINT sync_log_pkey;
ALTER TABLE sync_log ALTER COLUMN seq DROP NOT NULL;
CREATE UNIQUE INDEX sync_log_seq ON sync_log (seq);
CREATE INDEX sync_log_unnumbered ON sync_log (table_name, row_id) WHERE seq IS NULL;
CREATE SEQUENCE sync_log_numbers;
SELECT setval('sync_log_numbers', COALESCE((SELECT max(seq) FROM sync_log), 0) + 1, false);

CREATE OR REPLACE FUNCTION sync_log_note() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  changed record;
BEGIN
  IF TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id THEN
    -- A changed id ends the old row and starts a new one.
    DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = OLD.id;
    INSERT INTO sync_log (table_name, row_id, owner, deleted)
      VALUES (TG_TABLE_NAME, OLD.id, sync_log_owner(to_jsonb(OLD), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]), 1);
  END IF;
  IF TG_OP = 'DELETE' THEN changed := OLD; ELSE changed := NEW; END IF;
  DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = changed.id;
  INSERT INTO sync_log (table_name, row_id, owner, deleted)
    VALUES (TG_TABLE_NAME, changed.id, sync_log_owner(to_jsonb(changed), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]),
            CASE WHEN TG_OP = 'DELETE' THEN 1 ELSE 0 END);
  RETURN NULL;
END $$;
